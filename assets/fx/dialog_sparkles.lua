-- The dialog opening: golden sparkles over the unrolled parchment (dLocus
-- its centre, within dSize's width of it) while gActive is 1, fading with
-- the dialog (dAlpha).
pVelocity = Allocate(2)
pAge = Allocate(1)
pLife = Allocate(1)
SetNumParticles(200)
SetTexture("images/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(dSize[1]))
pVelocity:Init(fRange(Vec2(-10, -40), Vec2(10, -10)))
pLife:Init(fRange(700, 1300))
pScale:Init(fRange(0.3, 0.8))
pColor:Init(Color(1, 0.86, 0.5, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(1, 0.86, 0.5, 1), fFade(pAge, 0, 200, 0.9, 700, 0) * dAlpha[1]))
Anim(fExpire(fLess(pLife, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(90, seconds * 1000)) end
end
