-- A round of the five horns sounded back: a spray of light that rises from
-- the middle stone (dLocus) and falls like spray for as long as gActive is
-- 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(240)
SetTexture("images/puzzles/fx/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(10))
pVelocity:Init(fRange(Vec2(-150, -260), Vec2(150, -120)))
pScale:Init(fRange(0.5, 1.3))
pColor:Init(Color(0.86, 0.94, 1, 1))
pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 260)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(0.86, 0.94, 1, 1), fFade(pAge, 1, 1200, 0)))
Anim(fExpire(fLess(1200, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(180, seconds * 1000)) end
end
