-- A thing of the healing ritual rightly lit: sparks of light dance up from
-- it (dLocus) for as long as gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(90)
SetTexture("images/puzzles/fx/sparkle.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(30))
pVelocity:Init(fRange(Vec2(-30, -90), Vec2(30, -30)))
pScale:Init(fRange(0.3, 0.8))
pColor:Init(Color(1, 1, 0.9, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(1, 1, 0.9, 1), fFade(pAge, 0, 120, 1, 900, 0)))
Anim(fExpire(fLess(900, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(40, seconds * 1000)) end
end
