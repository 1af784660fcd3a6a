-- Now and then a spark flies up from the candle's flame (dLocus) and dies.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(30)
SetTexture("images/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(3))
pVelocity:Init(fRange(Vec2(-10, -60), Vec2(10, -30)))
pScale:Init(fRange(0.2, 0.45))
pColor:Init(Color(1, 0.7, 0.3, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(1, 0.6, 0.25, 1), fFade(pAge, 1, 800, 0)))
Anim(fExpire(fLess(800, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(3, seconds * 1000)) end
end
